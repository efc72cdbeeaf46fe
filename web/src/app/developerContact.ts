/** The developer's public profile page, linked from the About screen. */
export const developerProfileUrl = 'https://www.varnelstudios.com';

/** Where clinics write to the developer. */
export const contactEmail = 'hello@varnelstudios.com';

/** How a web address reads as link text: without its scheme and without a leading "www.". */
export function addressWithoutScheme(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').replace(/^www\./i, '');
}
