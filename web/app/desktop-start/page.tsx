export default function Page() {
  return <main>Tallyvine</main>;
}
