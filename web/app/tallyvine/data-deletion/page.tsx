export default function Page() {
  return (
    <main>
      <h1>Eliminación de Datos — Tallyvine</h1>
    </main>
  );
}
