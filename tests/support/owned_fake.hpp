#pragma once
// IUnknown for a fake COM object that a test owns: references are counted, so
// a test can see that nothing is held once the code under test is gone, but
// Release never deletes the object. QueryInterface answers IUnknown, and the
// interfaces a derived fake names in answers().
#include <windows.h>

#include <unknwn.h>

template <class Stub>
class OwnedFake : public Stub {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !answers(iid)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG references = 0;

 protected:
  virtual bool answers(REFIID) const { return false; }
};
