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

const patientRegistration = {
  title: 'Patient Registration',
  subtitle: 'Please fill in all required information',
  personalInfo: 'Personal Information',
  medicalInfo: 'Medical Information',
  required: 'Required',
  fields: {
    firstName: 'First Name',
    firstNamePlaceholder: 'Enter first name',
    lastName: 'Last Name',
    lastNamePlaceholder: 'Enter last name',
    personalNumber: 'Personal Number',
    personalNumberPlaceholder: 'Enter personal number',
    dateOfBirth: 'Date of Birth',
    gender: 'Gender',
    male: 'Male',
    female: 'Female',
    other: 'Other',
    phone: 'Phone Number',
    phonePlaceholder: '+1 (555) 123-4567',
    city: 'City',
    cityPlaceholder: 'City',
    email: 'Email',
    emailPlaceholder: 'john.doe@example.com',
    bloodType: 'Blood Type',
    bloodTypePlaceholder: 'Select blood type',
    allergies: 'Known Allergies',
    allergiesPlaceholder: 'List any known allergies...',
    medicalHistory: 'Medical History',
    medicalHistoryPlaceholder: 'Brief medical history, chronic conditions, etc...',
  },
  buttons: {
    reset: 'Reset',
    register: 'Register Patient',
    registering: 'Registering...',
  },
  messages: {
    success: 'Patient registered successfully!',
    error: 'Failed to register patient. Please try again.',
    duplicatePersonalNumber: 'A patient with this personal number already exists.',
  },
};

const scheduleVisit = {
  title: 'Schedule',
  subtitle: 'Click any time slot to schedule a visit',
  clickDayHint: 'Click on any time slot to schedule a new visit',
  scheduled: 'scheduled',
  upcoming: 'Upcoming Visits',
  noUpcoming: 'No upcoming visits',
  registeredPatient: 'Registered patient',
  newVisitFor: 'New visit — {{date}}',
  required: 'Required',
  fields: {
    linkPatient: 'Link to registered patient (optional)',
    linkPatientHint: 'Search by name, phone, or personal number',
    linkPatientPlaceholder: 'Search patients...',
    name: 'Patient Name',
    namePlaceholder: 'Full name',
    phone: 'Phone Number',
    phonePlaceholder: '+1 (555) 123-4567',
    vitals: 'Vitals (optional)',
    bp: 'Blood Pressure',
    bpPlaceholder: '120/80',
    heartRate: 'Heart Rate',
    heartRatePlaceholder: 'bpm',
    temperature: 'Temperature',
    temperaturePlaceholder: '°C',
    spo2: 'SpO₂',
    spo2Placeholder: '%',
    weight: 'Weight',
    weightPlaceholder: 'kg',
  },
  buttons: {
    newEncounter: 'New Encounter',
    schedule: 'Schedule Visit',
    scheduling: 'Scheduling...',
    cancel: 'Cancel',
    close: 'Close',
    cancelVisit: 'Cancel Visit',
    cancelling: 'Cancelling...',
  },
  messages: {
    error: 'Failed to schedule visit. Please try again.',
  },
};

const patientList = {
  title: 'Patient List',
  addPatient: 'Add Patient',
  searchPlaceholder: 'Search patients by name, personal number...',
  totalPatients: '{{count}} patients total',
  loading: 'Loading...',
  noPatients: 'No patients registered',
  noResults: 'No patients found matching your search',
  addFirstPatient: 'Add First Patient',
  table: {
    name: 'Name',
    personalNumber: 'Personal Number',
    dateOfBirth: 'Date of Birth',
    gender: 'Gender',
    phone: 'Phone',
    city: 'City',
    actions: 'Actions',
  },
  view: 'View',
  page: 'Page {{page}} of {{total}}',
  messages: {
    loadError: 'Failed to load patients',
  },
};

const settings = {
  title: 'Settings',
  subtitle: 'Configure your clinic and application',
  sections: {
    clinic: 'Clinic Details',
    branding: 'Logo & Signature',
    app: 'Application',
    data: 'Data Management',
  },
  fields: {
    clinicName: 'Clinic Name',
    doctorName: 'Doctor Name',
    doctorTitle: 'Title',
    phone: 'Phone',
    address: 'Address',
    city: 'City',
    email: 'Email',
    logo: 'Clinic Logo',
    logoHint: 'Displayed in the PDF header. Recommended: wide horizontal image.',
    signature: 'Doctor Signature / Stamp',
    signatureHint: 'Displayed at the bottom of visit PDFs.',
    language: 'Language',
  },
  buttons: {
    save: 'Save',
    saved: 'Saved \u2713',
  },
  data: {
    exportLabel: 'Export',
    exportHint: 'Download all patients, visits, and encounters as a JSON backup file.',
    exportButton: 'Export all data',
    exporting: 'Exporting\u2026',
    importLabel: 'Import',
    importHint: 'Add records from a backup file. Existing data will not be overwritten.',
    importButton: 'Import backup',
    importing: 'Importing\u2026',
    invalidFile: 'Invalid backup file.',
    parseError: 'Could not parse backup file.',
    importDialogTitle: 'Import backup?',
    importDialogBody:
      'Records from the backup dated {{date}} will be added to the existing data. Duplicates will be skipped.',
    importDialogCount: 'Backup contains: {{patients}} patients, {{visits}} visits, {{encounters}} encounters.',
    importDialogConfirm: 'Import',
    cancel: 'Cancel',
    importProgressTitle: 'Importing data\u2026',
    importProgressBody: 'Please wait while your data is being imported. Do not close the application.',
    importProgressCancel: 'Cancel import',
    importComplete: 'Import complete.',
    importFailed: 'Import failed.',
    clearLabel: 'Clear database',
    clearHint: 'Permanently delete all patients, visits, and encounters. Settings are kept.',
    clearButton: 'Clear all data',
    clearing: 'Clearing\u2026',
    clearDialogTitle: 'Clear all data?',
    clearDialogBody: 'This will permanently delete all patients, visits, and encounters. This cannot be undone.',
    clearDialogConfirm: 'Delete everything',
    clearComplete: 'All data cleared.',
    clearFailed: 'Clear failed.',
  },
};

export const enTranslation = {
  nav,
  home,
  patientRegistration,
  scheduleVisit,
  patientList,
  settings,
};

/** Every language holds exactly these keys: a missing or extra key fails type checking. */
export type TranslationTree = typeof enTranslation;
