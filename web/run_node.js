// Runs the browser build's headless command under node: node web/run_node.js BUILD/orebase_cli.js ARGS...
// A `--report FILE` (or `--chart FILE`) is written inside the module and copied out to FILE.
'use strict';
const fs = require('fs');
const path = require('path');
const [script, ...args] = process.argv.slice(2);
const outputs = [];
const inner = args.map((a, i) => {
  if (i > 0 && (args[i - 1] === '--report' || args[i - 1] === '--chart')) {
    const at = '/tmp/out' + outputs.length + path.extname(a);
    outputs.push([at, a]);
    return at;
  }
  return a;
});
require(path.resolve(script))({
  locateFile: (file) => path.join(path.dirname(path.resolve(script)), file),
  print: (t) => process.stdout.write(t + '\n'),
  printErr: (t) => process.stderr.write(t + '\n'),
  quit: (code, toThrow) => { throw toThrow; },
}).then((module) => {
  let code = 0;
  try {
    code = module.callMain(inner);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
    code = e.status;
  }
  for (const [at, out] of outputs)
    if (module.FS.analyzePath(at).exists) fs.writeFileSync(out, module.FS.readFile(at));
  process.exitCode = code;
});
