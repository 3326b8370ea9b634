export default function Page() {
  return (
    <main>
      <h1>Descarga Tallyvine</h1>
    </main>
  );
}
