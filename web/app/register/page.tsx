export { default } from "@/views/auth/RegisterPage";
