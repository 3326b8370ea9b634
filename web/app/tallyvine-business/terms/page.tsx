export default function Page() {
  return (
    <main>
      <h1>Términos y Condiciones — Tallyvine Negocios</h1>
    </main>
  );
}
