export default function Page() {
  return (
    <main>
      <h1>Verificando sesión</h1>
    </main>
  );
}
