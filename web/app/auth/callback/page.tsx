export default function Page() {
  return (
    <main>
      <h1>Completando inicio de sesión</h1>
    </main>
  );
}
