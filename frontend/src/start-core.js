// The start page loads this module on its own, ahead of the application's
// modules: the core downloads and compiles while they load and set up.
import { loadCore } from './core.js';

loadCore();
