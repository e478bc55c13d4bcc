export { UpdateBar, UPDATE_CHECK_DELAY_MS, type UpdateInfo } from "./UpdateBar";
