import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { AboutScreen } from './AboutScreen';
import { addressWithoutScheme, contactEmail, developerProfileUrl } from './developerContact';

afterEach(() => i18n.changeLanguage('sq'));

describe('AboutScreen', () => {
  it.each([
    {
      lng: 'sq',
      title: 'Informacion',
      subtitle: 'Sanelo — Sistemi i Menaxhimit të Klinikës',
      cards: ['Rreth Zhvilluesit', 'Keni Nevoja Specifike?'],
      description:
        'Nëse keni kërkesa specifike për klinikën ose spitalin tuaj — flukse pune të personalizuara, integrime, ' +
        'raporte apo çdo gjë tjetër — mos hezitoni të kontaktoni. Jam i disponueshëm për zhvillim të personalizuar ' +
        'sipas nevojave tuaja.',
    },
    {
      lng: 'en',
      title: 'About',
      subtitle: 'Sanelo — Clinic Management System',
      cards: ['About the Developer', 'Need Something More Specific?'],
      description:
        'If you have specific requirements for your clinic or hospital — custom workflows, integrations, reporting, ' +
        'or anything else — feel free to reach out. I am available for custom development work tailored to your needs.',
    },
  ])('shows the same content in $lng, with the links untranslated', async ({ lng, title, subtitle, cards, description }) => {
    await i18n.changeLanguage(lng);
    render(
      <FluentProvider theme={webLightTheme}>
        <AboutScreen />
      </FluentProvider>,
    );
    expect(screen.getByRole('heading', { level: 1, name: title })).toBeInTheDocument();
    expect(screen.getByText(subtitle)).toBeInTheDocument();
    expect(screen.getAllByRole('heading', { level: 2 }).map((heading) => heading.textContent)).toEqual(cards);
    expect(screen.getByText(description)).toBeInTheDocument();
    expect(screen.getByText(/Varnel Studios/)).toBeInTheDocument();

    const links = screen.getAllByRole('link');
    expect(links.map((link) => [link.textContent, link.getAttribute('href')])).toEqual([
      ['varnelstudios.com', developerProfileUrl],
      [contactEmail, `mailto:${contactEmail}`],
    ]);
    // A plain click goes to the opener (the system's default program), never the page itself.
    for (const link of links) {
      expect(link).toHaveAttribute('target', '_blank');
      expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    }
  });
});

describe('addressWithoutScheme', () => {
  it.each([
    { url: 'https://www.varnelstudios.com', text: 'varnelstudios.com' },
    { url: 'http://www.example.org/team/', text: 'example.org/team/' },
    { url: 'https://WWW.Example.org', text: 'Example.org' },
    { url: 'https://studio.example.org/www.page', text: 'studio.example.org/www.page' },
    { url: 'https://wwwexample.org', text: 'wwwexample.org' },
    { url: 'varnelstudios.com', text: 'varnelstudios.com' },
  ])('$url reads as $text', ({ url, text }) => {
    expect(addressWithoutScheme(url)).toBe(text);
  });
});
