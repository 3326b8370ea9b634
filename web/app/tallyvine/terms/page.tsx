export default function Page() {
  return (
    <main>
      <h1>Términos y Condiciones — Tallyvine</h1>
    </main>
  );
}
