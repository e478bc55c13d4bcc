export { BuilderAccessDialog } from "./BuilderAccessDialog";
export { useAccessGated, useBuilderTravelBanners } from "./gates";
export { BUILDER_ACCESS, TRAVEL_HERE } from "./strings";
