export default function Page() {
  return (
    <main>
      <h1>Documentacion de Uso de Tallyvine</h1>
    </main>
  );
}
