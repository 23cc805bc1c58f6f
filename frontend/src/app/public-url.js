// The public addresses this build talks to: the app's own address (the
// base of shared links and of the sign-in link the service mails) and the
// hosted sync service's. One installation of the service serves one
// product, so its address is a constant of the build.
export const APP_URL = 'https://tovanel.app/';
export const VANTRY_URL = 'https://sync.tovanel.app';
