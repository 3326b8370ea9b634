export default function Page() {
  return (
    <main>
      <h1>Eliminación de Datos — Dropvine</h1>
    </main>
  );
}
