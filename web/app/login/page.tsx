export { default } from "@/views/auth/LoginPage";
