// The combat meters view and the port it reads them through.

export { MetersPanel } from "./MetersPanel";
export {
  createMainMetersPort,
  METERS_KINDS,
  METERS_SEGMENTS,
  type MetersDoc,
  type MetersKind,
  type MetersPort,
  type MetersRow,
  type MetersSegment,
  readAllMeters,
} from "./metersPort";
