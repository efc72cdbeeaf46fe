import type { TranslationTree } from './en';

/** Albanian texts: the language the interface starts in. */
const nav: TranslationTree['nav'] = {
  home: 'Ballina',
};

const home: TranslationTree['home'] = {
  title: 'Sistemi i Menaxhimit të Klinikës',
  subtitle: 'Zgjidhni një opsion për të vazhduar',
  newVisit: {
    title: 'Vizitë e Re',
    description: 'Krijo një vizitë të re për një pacient',
  },
  schedule: {
    title: 'Orari',
    description: 'Shiko dhe menaxho orarin e vizitave',
  },
  pastVisits: {
    title: 'Vizita të Kaluara',
    description: 'Shiko historinë e vizitave të mëparshme',
  },
  patients: {
    title: 'Pacientët',
    description: 'Menaxho të dhënat e pacientëve',
  },
  settings: {
    title: 'Konfigurimet',
    description: 'Konfiguro parametrat e aplikacionit',
  },
  about: {
    title: 'Informacion',
    description: 'Rreth Sanelos dhe zhvilluesit',
  },
};

export const sqTranslation: TranslationTree = {
  nav,
  home,
};
