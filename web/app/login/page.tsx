export default function Page() {
  return (
    <main>
      <h1>Iniciar sesión</h1>
    </main>
  );
}
