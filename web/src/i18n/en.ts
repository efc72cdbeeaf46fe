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

/** The date fields: they read the date day first, in both languages. */
const dateField = {
  placeholder: 'DD.MM.YYYY',
  unreadable: 'Enter the date as DD.MM.YYYY',
  noSuchDay: 'This day is not in the calendar: check the day and the month',
};

/** The measured vital signs of the booking dialog and the encounter screen: why a value is refused. */
const vitalSign = {
  notANumber: 'Enter a number',
  negative: 'Enter a number of 0 or more',
  above100: 'Enter a value from 0 to 100',
};

const patientRegistration = {
  title: 'Patient Registration',
  subtitle: 'Please fill in all required information',
  personalInfo: 'Personal Information',
  medicalInfo: 'Medical Information',
  required: 'Required',
  yearFrom1900: 'Enter a four-digit year from 1900 on',
  invalidEmail: 'Enter a valid email address',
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
  status: {
    scheduled: 'Scheduled',
    completed: 'Completed',
    cancelled: 'Cancelled',
  },
  messages: {
    error: 'Failed to schedule visit. Please try again.',
  },
};

const patientDetail = {
  backToPatients: 'Back to Patients',
  registeredOn: 'Registered {{date}}',
  personalInfo: 'Personal Information',
  edit: 'Edit',
  cancelEdit: 'Cancel',
  save: 'Save Changes',
  saving: 'Saving...',
  lastAssessment: 'Last Assessment',
  notFound: 'Patient not found',
  upcoming: 'Upcoming Appointments',
  noUpcoming: 'No upcoming appointments',
  pastVisits: 'Past Visits',
  pastEncounters: 'Past Encounters',
  noEncounters: 'No encounters recorded',
  cancelVisitTitle: 'Cancel appointment?',
  cancelVisitConfirm: 'Are you sure you want to cancel this appointment?',
  keepAppointment: 'Keep Appointment',
  messages: {
    saveError: 'Failed to save changes. Please try again.',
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

const encounter = {
  vitals: {
    title: 'Vitals',
    bp: 'Blood Pressure',
    heartRate: 'Heart Rate',
    temperature: 'Temperature',
    spo2: 'SpO₂',
    weight: 'Weight',
    bpPlaceholder: '120/80',
    heartRatePlaceholder: 'bpm',
    temperaturePlaceholder: '°C',
    spo2Placeholder: '%',
    weightPlaceholder: 'kg',
  },
  soap: {
    subjective: 'Subjective',
    subjectiveHint: 'What the patient reports (symptoms, complaints, history)',
    subjectivePlaceholder: 'Chief complaint, history of present illness, review of systems...',
    objective: 'Objective',
    objectiveHint: 'What the doctor observes and measures (vitals, exam findings)',
    objectivePlaceholder: 'Vital signs, physical examination findings, lab results...',
    assessment: 'Assessment',
    assessmentHint: 'Clinical judgment and diagnosis',
    assessmentPlaceholder: 'Diagnosis, differential diagnosis, clinical impression...',
    plan: 'Plan',
    planHint: 'What will be done next (treatment, referrals, follow-up)',
    planPlaceholder: 'Medications prescribed, referrals, follow-up instructions...',
  },
  prescriptions: {
    title: 'Prescriptions',
    drug: 'Drug',
    drugPlaceholder: 'Search or type drug name...',
    dose: 'Dose',
    dosePlaceholder: 'e.g. 500mg',
    instructions: 'Instructions',
    instructionsPlaceholder: 'e.g. Take with food, avoid alcohol...',
    addButton: 'Add Prescription',
  },
  pdf: {
    visitSummary: 'Visit Summary',
    reportTitle: 'Medical report',
    patient: 'Patient',
    name: 'Name',
    phone: 'Phone',
    personalNumber: 'Personal No.',
    gender: 'Gender',
    male: 'Male',
    female: 'Female',
    dateOfBirth: 'Date of Birth',
    city: 'City',
    bloodType: 'Blood Type',
    email: 'Email',
    allergies: 'Allergies',
    medicalHistory: 'Medical History',
    clinicalNotes: 'Clinical Notes',
    recommendations: 'Recommendations',
  },
  title: 'New Encounter',
  subtitle: 'Record a patient encounter with SOAP notes',
  patientInfo: 'Patient',
  addNewPatient: 'Add & connect patient',
  required: 'Required',
  soapNotes: 'SOAP Notes',
  fields: {
    linkPatient: 'Link to registered patient (optional)',
    linkPatientHint: 'Search by name, phone, or personal number',
    linkPatientPlaceholder: 'Search patients...',
    name: 'Patient Name',
    namePlaceholder: 'Full name',
    phone: 'Phone Number',
    phonePlaceholder: '+1 (555) 123-4567',
  },
  recommendations: {
    title: 'Recommendations',
    placeholder: 'Lifestyle advice, follow-up instructions, referrals...',
  },
  buttons: {
    reset: 'Reset',
    save: 'Finish Visit',
    saving: 'Finishing...',
    newEncounter: 'New Visit',
  },
  messages: {
    error: 'Failed to save encounter. Please try again.',
  },
  summary: {
    title: 'Visit Summary',
    downloadPdf: 'Download PDF',
    print: 'Print',
  },
};

const services = {
  title: 'Services Performed',
};

const pastVisits = {
  title: 'Past Visits',
  subtitle: 'History of patient encounters',
  searchPlaceholder: 'Search by name or phone...',
  total: '{{count}} encounter(s)',
  loading: 'Loading...',
  noEncounters: 'No encounters recorded yet',
  noResults: 'No encounters match your search',
};

const update = {
  title: 'Update available',
  body: 'A new version ({{version}}) is available. Update now to get the latest improvements.',
  mandatoryNote: 'This is a required update.',
  updateNow: 'Update now',
  later: 'Later',
  retry: 'Retry',
  downloading: 'Downloading update…',
  downloadingPct: 'Downloading update… {{pct}}%',
  failed: 'The update could not be installed. Please try again.',
};

const about = {
  title: 'About',
  subtitle: 'Sanelo — Clinic Management System',
  developer: {
    title: 'About the Developer',
    bio:
      'Sanelo is built and maintained by Varnel Studios, a small software studio with more than ten years of ' +
      'experience in building software for businesses. Our aim is practical software for healthcare ' +
      'professionals that is fast, keeps patient data private on your own computer and is easy to use, ' +
      'without costly subscriptions or complex IT set-ups.',
  },
  contact: {
    title: 'Need Something More Specific?',
    description:
      'If you have specific requirements for your clinic or hospital — custom workflows, integrations, ' +
      'reporting, or anything else — feel free to reach out. I am available for custom development work ' +
      'tailored to your needs.',
    largerClinic:
      'Running a larger clinic, with a reception desk, several doctors and a patient queue to manage? An ' +
      'online version of Sanelo is being built for clinics like yours. Get in touch to hear more about it.',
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
    imageUnreadable: 'The chosen file is not an image that can be read.',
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
  dateField,
  vitalSign,
  patientRegistration,
  scheduleVisit,
  encounter,
  patientList,
  services,
  patientDetail,
  pastVisits,
  update,
  about,
  settings,
};

/** Every language holds exactly these keys: a missing or extra key fails type checking. */
export type TranslationTree = typeof enTranslation;
