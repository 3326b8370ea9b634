import { NotFoundPage } from "@/views/public/not-found/NotFoundPage";

export default function NotFound() {
  return <NotFoundPage />;
}
