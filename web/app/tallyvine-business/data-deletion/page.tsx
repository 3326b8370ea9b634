export default function Page() {
  return (
    <main>
      <h1>Eliminación de Datos — Tallyvine Negocios</h1>
    </main>
  );
}
