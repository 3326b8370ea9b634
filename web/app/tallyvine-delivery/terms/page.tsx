export default function Page() {
  return (
    <main>
      <h1>Términos y Condiciones — Dropvine</h1>
    </main>
  );
}
