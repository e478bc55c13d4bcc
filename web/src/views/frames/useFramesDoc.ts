// The frames document of a port, read again on every change notice and once a second (the
// remaining buff times move on by themselves).

import { useEffect, useState } from "preact/hooks";
import type { FramesPort } from "./framesPort";
import type { FramesDoc } from "./types";

export const FRAMES_REFRESH_MS = 1000;

export function useFramesDoc(port: FramesPort): FramesDoc | null {
  const [doc, setDoc] = useState<FramesDoc | null>(() => port.panel());
  useEffect(() => {
    const read = () => setDoc(port.panel());
    read();
    const stop = port.onChange(read);
    const timer = setInterval(read, FRAMES_REFRESH_MS);
    return () => {
      stop();
      clearInterval(timer);
    };
  }, [port]);
  return doc;
}
