// The test games' endpoints: the live game and Dev/Test are different games unless a
// test gives the core the same endpoint for both.

export const LIVE_ENDPOINT = "ws://live.test/api/v1/session";
export const DEV_ENDPOINT = "ws://dev.test/api/v1/session";
