export { MapWindow, type MapWindowProps } from "./MapWindow";
export { MiniMap, type MiniMapProps } from "./MiniMap";
export { useMapWalkBanners } from "./walkBanners";
export { walkBanner } from "./strings";
