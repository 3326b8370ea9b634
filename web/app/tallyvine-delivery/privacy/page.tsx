export default function Page() {
  return (
    <main>
      <h1>Política de Privacidad — Dropvine</h1>
    </main>
  );
}
