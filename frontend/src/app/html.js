// Views are written as tagged templates over Preact: no compile step.
import { h } from 'preact';
import htm from 'htm';

export const html = htm.bind(h);
