// The profile context client: which business and supplier profiles the user has,
// and which one is active on the local app origin.
export { ACTIVE_PROFILE_KEY, ACTIVE_SUPPLIER_KEY } from "./active-profile";
export {
  clearActiveProfileContextClient,
  getProfilesForUserClient,
  getSupplierProfilesForUserClient,
  isTransientProfileError,
  OWNER_PLACEHOLDER_PREFIX,
  setActiveProfileClient,
  setActiveSupplierProfileClient,
  SUPPLIER_OWNER_PLACEHOLDER_PREFIX,
  type ActivationResult,
  type BusinessProfile,
  type ProfileSession,
  type SupplierProfile,
} from "./profile-client";
export { setProfileErrorSink, type ProfileErrorReport } from "./report";
