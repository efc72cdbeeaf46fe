// A reporter for node --test that writes, one per line, every test file in which at least one
// test ran. A file that loaded no test, or that the run never reached, is missing from it, so
// the test command can tell a run that passed from one that skipped part of the suite.
export default async function* executedFiles(source) {
  const executed = new Set();
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    const { file, name, nesting } = event.data;
    // A file's own entry (named by its path) stands for a file that ran no test of its own.
    if (nesting === 0 && file && name !== file) executed.add(file);
  }
  yield [...executed].sort().map((file) => `${file}\n`).join('');
}
