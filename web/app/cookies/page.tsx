export default function Page() {
  return (
    <main>
      <h1>Política de Cookies</h1>
    </main>
  );
}
