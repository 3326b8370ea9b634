export default function Page() {
  return (
    <main>
      <h1>Tallyvine</h1>
    </main>
  );
}
