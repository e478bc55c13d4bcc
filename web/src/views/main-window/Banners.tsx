import type { Banner } from "./useBanners";

/** The banner strip below the top bar; nothing while it is empty. */
export function Banners({ banners }: { banners: readonly Banner[] }) {
  if (banners.length === 0) return null;
  return (
    <div class="banners" role="status">
      {banners.map((b) => (
        <div key={b.id} class="banner" data-testid="banner">
          {b.text}
        </div>
      ))}
    </div>
  );
}
