export default function Page() {
  return (
    <main>
      <h1>Crear cuenta</h1>
    </main>
  );
}
