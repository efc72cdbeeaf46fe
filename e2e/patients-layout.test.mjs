// The registration form and the patient list as they are drawn: dates, colours, and columns
// that stay in view with long values, at both window sizes and in both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { WAIT_MS, databaseFile, invoke, saveScreenshot, sqliteRows, waitInPage, withApp } from './harness.mjs';
import { DB, TEXT, openHubCard, button, control, setDate, PATIENT, fillForm, tableRows, waitForList, openRegistration, insertPatientsAndOpenList, SIZES, resize, fieldMessage, acceptAlert, focused, press, switchToEnglish, tabTo, waitForHeading } from './patientScreens.mjs';

test('a birth year typed short (0090) is refused under the field and nothing is stored; the empty date shows no date', async (t) => {
  await withApp(t, async ({ driver }) => {
    await openRegistration(driver);

    // Empty, the field holds no date of its own: only the format, as a placeholder.
    const date = await control(driver, 'Data e Lindjes');
    assert.deepEqual([await date.getAttribute('value'), await date.getAttribute('placeholder')], ['', 'DD.MM.VVVV']);
    for (const size of SIZES) {
      await resize(driver, size);
      await saveScreenshot(driver, `registration-empty-date-${size.width}x${size.height}`);
    }

    await fillForm(driver, { ...PATIENT, dateOfBirth: '0090-03-15' });
    await (await button(driver, 'Regjistro Pacientin')).click();
    await waitInPage(driver, 'return document.activeElement === arguments[0]', 'the focus on the date', WAIT_MS, date);
    assert.equal(await date.getAttribute('value'), '15.03.0090');
    assert.equal(await fieldMessage(driver, 'Data e Lindjes'), 'Shkruani vitin me katër shifra, nga 1900 e tutje');
    // A date ahead stays allowed.
    await setDate(driver, 'Data e Lindjes', '2099-01-01');
    assert.equal(await fieldMessage(driver, 'Data e Lindjes'), null);
    const count = await invoke(driver, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM patients', values: [] });
    assert.deepEqual(count.ok, [{ n: 0 }]);
  });
});

test('the list keeps every column inside its card and gives the name the room: 15-character numbers whole, names broken at blanks and hyphens only', async (t) => {
  const longName = 'Shpëtim' + 'ë'.repeat(120) + 'Krasniqi' + 'ç'.repeat(135);
  const longCity = 'Fushë Kosovë e Poshtme dhe e Sipërm';
  assert.equal(longCity.length, 35);
  await withApp(t, async ({ driver }) => {
    await openHubCard(driver, 'Pacientët');
    await waitForList(driver, 0);
    const empty = await driver.executeScript(
      `const text = [...document.querySelectorAll('span')].find((s) => s.textContent === arguments[0]);
       const card = text.closest('.fui-Card').getBoundingClientRect(), box = text.getBoundingClientRect();
       return [getComputedStyle(text).textAlign, Math.round(box.left - card.left), Math.round(card.right - box.right)];`,
      'Nuk ka pacientë të regjistruar',
    );
    assert.equal(empty[0], 'center');
    assert.ok(Math.abs(empty[1] - empty[2]) <= 2, `the empty message stands centred: ${empty}`);

    const rows = [
      [longName.slice(0, 140), longName.slice(140), 'PN-1', '1985-07-14', 'female', '+38344123456', longCity],
      ['Arta', 'Berisha', '1234567890123456789012345', '0090-03-15', 'other', '044-123-456-789-000-111', 'Pejë'],
      ['Besa', 'Hoxha', '1234509876', '1985-12-31', 'male', '+38344123456', 'Mitrovicë'],
      ['Maximiliana Kristiana', 'Gashi-Krasniqi', '123456789012345', '1990-05-12', 'female', '+38344123456789', 'Gjakovë'],
    ];
    await insertPatientsAndOpenList(driver, rows);

    for (const size of SIZES) {
      await resize(driver, size);
      const layout = await driver.executeScript(`
        const card = document.querySelector('table').closest('.fui-Card');
        const box = card.getBoundingClientRect();
        const outside = [...document.querySelectorAll('th, td')]
          .map((cell) => ({ text: cell.textContent.slice(0, 20), r: cell.getBoundingClientRect() }))
          .filter(({ r }) => r.width < 24 || r.left < box.left - 0.5 || r.right > box.right + 0.5)
          .map(({ text, r }) => text + ' ' + Math.round(r.left) + '-' + Math.round(r.right));
        const rowOf = (first) => [...document.querySelectorAll('tbody tr')].find((row) => row.cells[0].textContent.startsWith(first));
        // Numbers of up to 15 characters, dates and the column titles are shown whole; so is a
        // city of the usual length, unless both numbers of 15 characters share an 800-pixel
        // window with it, when the name keeps its room and the city gives way.
        const values = (row, columns) => columns.map((column) => row.cells[column].querySelector('[title] > span'));
        const whole = [...values(rowOf('Besa'), innerWidth > 800 ? [1, 2, 4, 5] : [1, 2, 4]), ...values(rowOf('Maximiliana'), [1, 4]), ...document.querySelectorAll('th')];
        const cut = whole.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent);
        // A word broken over two lines has two boxes with width.
        const brokenWords = (element) => {
          const text = element.firstChild, words = [];
          for (const match of text.data.matchAll(/[^\\s-]+-?/g)) {
            const range = document.createRange();
            range.setStart(text, match.index);
            range.setEnd(text, match.index + match[0].length);
            // A word that starts a line after a hyphen has an empty box at the end of the line before.
            if ([...range.getClientRects()].filter((r) => r.width > 1).length > 1) words.push(match[0]);
          }
          return words;
        };
        const names = [...document.querySelectorAll('tbody [role="button"][title]')].filter((e) => e.closest('td') === e.closest('tr').cells[0]);
        const name = names[0];
        return { outside, cut, scrolls: card.scrollWidth > card.clientWidth, nameTitle: name.title,
                 nameHeight: name.getBoundingClientRect().height, titles: [...document.querySelectorAll('td [title]')].map((e) => e.title),
                 broken: names.slice(1).flatMap(brokenWords), nameWidth: rowOf('Besa').cells[0].getBoundingClientRect().width,
                 maximiliana: rowOf('Maximiliana').cells[0].querySelector('[role=button]').getClientRects().length };`);
      assert.deepEqual(layout.outside, [], `at ${size.width} px every cell stays inside the card`);
      assert.equal(layout.scrolls, false, 'the card does not scroll sideways');
      assert.deepEqual(layout.cut, [], `at ${size.width} px 15-character numbers, dates, usual cities and titles are not cut`);
      assert.deepEqual(layout.broken, [], `at ${size.width} px names break at blanks and hyphens only`);
      assert.ok(layout.nameWidth >= 110, `the name column keeps its room: ${layout.nameWidth}`);
      assert.equal(layout.nameTitle, longName.slice(0, 140) + ' ' + longName.slice(140));
      assert.ok(layout.nameHeight < 80, `a long name takes a few lines at most: ${layout.nameHeight}`);
      assert.ok(layout.titles.includes(longCity) && layout.titles.includes('044-123-456-789-000-111'), 'cut values show whole as tooltips');
      await saveScreenshot(driver, `patient-list-long-values-${size.width}x${size.height}`);
    }
    for (const [language, ...titles] of [['en', 'Name', 'Personal Number', 'Date of Birth', 'Gender', 'Phone', 'City', 'Actions']]) {
      const stored = await invoke(driver, 'plugin:sql|execute', { db: DB, query: "INSERT INTO settings (key, value) VALUES ('language', $1)", values: [language] });
      assert.ok(stored.ok, JSON.stringify(stored));
      await driver.navigate().refresh();
      await openHubCard(driver, 'Patients');
      await waitInPage(driver, 'return document.querySelectorAll("tbody tr").length === 4', 'the list in English');
      await resize(driver, SIZES[0]);
      const headers = await driver.executeScript(
        `return [...document.querySelectorAll('th')].map((th) => [th.textContent, th.scrollWidth <= th.clientWidth]);`,
      );
      assert.deepEqual(headers, titles.map((title) => [title, true]), 'English column titles whole at 800 px');
      await saveScreenshot(driver, `patient-list-long-values-${language}-800x600`);
    }
    const dates = Object.fromEntries((await tableRows(driver)).map((row) => [row[0].slice(0, 4), row[2]]));
    assert.deepEqual(dates, { Shpë: '7/14/1985', Arta: '3/15/0090', Besa: '12/31/1985', Maxi: '5/12/1990' });
  });
});

// By keyboard at 800 x 600 in both languages: after the success message the list that follows
// has the focus on its heading, so the add button for the next patient is one Tab away; after
// the duplicate message the personal number, the field at fault, has it.
const REGISTER = {
  sq: {
    hub: TEXT.hubTitle, card: 'Pacientët', list: TEXT.listTitle, add: 'Shto Pacient', title: TEXT.registrationTitle,
    firstName: 'Shkruani emrin', personalNumber: 'Shkruani numrin personal', male: 'Mashkull', success: TEXT.success, duplicate: TEXT.duplicate,
  },
  en: {
    hub: 'Clinic Management System', card: 'Patients', list: 'Patient List', add: 'Add Patient', title: 'Patient Registration',
    firstName: 'Enter first name', personalNumber: 'Enter personal number', male: 'Male',
    success: 'Patient registered successfully!', duplicate: 'A patient with this personal number already exists.',
  },
};

test('registering by keyboard at 800 x 600 in both languages: the focus goes on from each message', async (t) => {
  await withApp(t, async ({ driver, home }) => {
    await resize(driver, { width: 800, height: 600 });
    for (const [language, text] of Object.entries(REGISTER)) {
      if (language === 'en') await switchToEnglish(driver);
      await waitForHeading(driver, text.hub);
      await tabTo(driver, text.card);
      await press(driver, Key.ENTER);
      await waitForHeading(driver, text.list);
      // Twice: once registered, then the same personal number again.
      for (const attempt of ['registered', 'duplicate']) {
        await waitInPage(driver, 'return document.activeElement?.tagName === "H1" && document.activeElement.textContent === arguments[0]', 'the focus on the list heading', WAIT_MS, text.list);
        await press(driver, Key.TAB);
        assert.equal(await focused(driver), text.add);
        await press(driver, Key.ENTER);
        await waitForHeading(driver, text.title);
        await tabTo(driver, text.firstName, 20);
        await press(driver, 'Drita', Key.TAB, 'Gashi', Key.TAB, `PN-${language}`, Key.TAB, '15.03.1990');
        await tabTo(driver, text.male, 4);
        await press(driver, ' ', Key.TAB, '044123456', Key.TAB, 'Prizren', Key.ENTER);
        if (attempt === 'registered') {
          assert.equal(await acceptAlert(driver), text.success);
          await waitForHeading(driver, text.list);
        } else {
          assert.equal(await acceptAlert(driver), text.duplicate);
          await waitInPage(driver, 'return document.activeElement?.placeholder === arguments[0]', 'the focus on the personal number', WAIT_MS, text.personalNumber);
          assert.equal(await focused(driver), text.personalNumber);
        }
      }
      await driver.findElement(By.xpath('//nav//button')).click();
    }
    assert.deepEqual(sqliteRows(databaseFile(home), 'SELECT personal_number FROM patients ORDER BY id'), [
      { personal_number: 'PN-sq' },
      { personal_number: 'PN-en' },
    ]);
  });
});
