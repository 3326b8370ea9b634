export default function Page() {
  return (
    <main>
      <h1>Política de Privacidad — Tallyvine Negocios</h1>
    </main>
  );
}
