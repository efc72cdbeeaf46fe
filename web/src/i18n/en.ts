/**
 * English texts, also the fallback for any key missing in Albanian. The shape of this tree is
 * the shape every language must have (see `TranslationTree`).
 */
const nav = {
  home: 'Home',
};

const home = {
  title: 'Clinic Management System',
  subtitle: 'Select an option to continue',
  newVisit: {
    title: 'New Visit',
    description: 'Create a new visit for a patient',
  },
  schedule: {
    title: 'Schedule',
    description: 'View and manage visit schedules',
  },
  pastVisits: {
    title: 'Past Visits',
    description: 'View history of previous visits',
  },
  patients: {
    title: 'Patients',
    description: 'Manage patient data',
  },
  settings: {
    title: 'Settings',
    description: 'Configure application settings',
  },
  about: {
    title: 'About',
    description: 'About Sanelo and the developer',
  },
};

export const enTranslation = {
  nav,
  home,
};

/** Every language holds exactly these keys: a missing or extra key fails type checking. */
export type TranslationTree = typeof enTranslation;
