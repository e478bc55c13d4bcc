// The build-time configuration of the application (config/app.json at the repository root).

import { endpoints, productName, storagePrefix, version } from "../../config/app.json";

export interface AppConfig {
  productName: string;
  version: string;
  storagePrefix: string;
  endpoints: { direct: string; development: string };
}

export const appConfig: AppConfig = {
  productName,
  version,
  storagePrefix,
  endpoints: { direct: endpoints.direct, development: endpoints.development },
};
