// Test doubles and the mounted main window for the views' tests.

export { choose, mountApp, typeAndEnter, windowInfo, windowsDocument } from "./appHarness";
export { FakeCore, plainLine, readAtOnce, snapshot } from "./fakeCore";
