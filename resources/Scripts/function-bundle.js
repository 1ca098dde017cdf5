// Turns a bundle into a script whose code the program's engine compiles as the body of a
// function: the engine caches property lookups in such code, but not in code evaluated at the
// top level, where every property read is a full search (the recognition ran a fifth slower).
// The result still declares the bundle's global name and the footer's globals at the top level.
//
//     node function-bundle.js BUNDLE GLOBAL-NAME FOOTER OUTPUT
'use strict';

const fs = require('fs');

const [bundle, name, footer, output] = process.argv.slice(2);
const body = fs.readFileSync(bundle, 'utf8') + '\nreturn ' + name + ';\n';
// Line and paragraph separators end a line in older engines' string literals.
const literal = JSON.stringify(body).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
fs.writeFileSync(output, 'var ' + name + ' = Function(' + literal + ')();\n' + footer + '\n');
