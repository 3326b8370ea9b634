export default function Page() {
  return (
    <main>
      <h1>Política de Privacidad — Tallyvine</h1>
    </main>
  );
}
