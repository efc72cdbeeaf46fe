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

const patientRegistration: TranslationTree['patientRegistration'] = {
  title: 'Regjistrimi i Pacientit',
  subtitle: 'Ju lutemi plotësoni të gjitha informacionet e kërkuara',
  personalInfo: 'Informacion Personal',
  medicalInfo: 'Informacion Mjekësor',
  required: 'E domosdoshme',
  fields: {
    firstName: 'Emri',
    firstNamePlaceholder: 'Shkruani emrin',
    lastName: 'Mbiemri',
    lastNamePlaceholder: 'Shkruani mbiemrin',
    personalNumber: 'Numri Personal',
    personalNumberPlaceholder: 'Shkruani numrin personal',
    dateOfBirth: 'Data e Lindjes',
    gender: 'Gjinia',
    male: 'Mashkull',
    female: 'Femër',
    other: 'Tjetër',
    phone: 'Numri i Telefonit',
    phonePlaceholder: '+383 XX XXX XXX',
    city: 'Qyteti',
    cityPlaceholder: 'Qyteti',
    email: 'Email',
    emailPlaceholder: 'emri.mbiemri@shembull.com',
    bloodType: 'Grupi i Gjakut',
    bloodTypePlaceholder: 'Zgjidhni grupin e gjakut',
    allergies: 'Alergji të Njohura',
    allergiesPlaceholder: 'Listoni çdo alergjі të njohur...',
    medicalHistory: 'Historia Mjekësore',
    medicalHistoryPlaceholder: 'Historia e shkurtër mjekësore, gjendje kronike, etj...',
  },
  buttons: {
    reset: 'Pastro',
    register: 'Regjistro Pacientin',
    registering: 'Duke regjistruar...',
  },
  messages: {
    success: 'Pacienti u regjistrua me sukses!',
    error: 'Dështoi regjistrimi i pacientit. Ju lutemi provoni përsëri.',
    duplicatePersonalNumber: 'Një pacient me këtë numër personal tashmë ekziston.',
  },
};

const scheduleVisit: TranslationTree['scheduleVisit'] = {
  title: 'Orari',
  subtitle: 'Kliko mbi cilëndo hapësirë kohore për të planifikuar vizitë',
  clickDayHint: 'Kliko mbi cilëndo hapësirë kohore për të planifikuar vizitë të re',
  scheduled: 'planifikuar',
  upcoming: 'Vizitat e Ardhshme',
  noUpcoming: 'Nuk ka vizita të ardhshme',
  registeredPatient: 'Pacient i regjistruar',
  newVisitFor: 'Vizitë e re — {{date}}',
  required: 'E domosdoshme',
  fields: {
    linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
    linkPatientHint: 'Kërko sipas emrit, telefonit ose numrit personal',
    linkPatientPlaceholder: 'Kërko pacientë...',
    name: 'Emri i Pacientit',
    namePlaceholder: 'Emri i plotë',
    phone: 'Numri i Telefonit',
    phonePlaceholder: '+383 XX XXX XXX',
    vitals: 'Shenjat Vitale (opsionale)',
    bp: 'Presioni i Gjakut',
    bpPlaceholder: '120/80',
    heartRate: 'Rrahjet e Zemrës',
    heartRatePlaceholder: 'rr/min',
    temperature: 'Temperatura',
    temperaturePlaceholder: '°C',
    spo2: 'SpO₂',
    spo2Placeholder: '%',
    weight: 'Pesha',
    weightPlaceholder: 'kg',
  },
  buttons: {
    newEncounter: 'Vizitë e Re',
    schedule: 'Shto',
    scheduling: 'Duke planifikuar...',
    cancel: 'Anulo',
    close: 'Mbyll',
    cancelVisit: 'Anulo Vizitën',
    cancelling: 'Duke anuluar...',
  },
  messages: {
    error: 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.',
  },
};

const patientList: TranslationTree['patientList'] = {
  title: 'Lista e Pacientëve',
  addPatient: 'Shto Pacient',
  searchPlaceholder: 'Kërko pacientë sipas emrit, mbiemrit, numrit personal...',
  totalPatients: '{{count}} pacientë gjithsej',
  loading: 'Duke u ngarkuar...',
  noPatients: 'Nuk ka pacientë të regjistruar',
  noResults: 'Nuk u gjet asnjë pacient që përputhet me kërkimin tuaj',
  addFirstPatient: 'Shto Pacientin e Parë',
  table: {
    name: 'Emri',
    personalNumber: 'Numri Personal',
    dateOfBirth: 'Data e Lindjes',
    gender: 'Gjinia',
    phone: 'Telefoni',
    city: 'Qyteti',
    actions: 'Veprimet',
  },
  view: 'Shiko',
  page: 'Faqja {{page}} nga {{total}}',
  messages: {
    loadError: 'Dështoi ngarkimi i pacientëve',
  },
};

const settings: TranslationTree['settings'] = {
  title: 'Konfigurimet',
  subtitle: 'Konfiguro klinikën dhe aplikacionin',
  sections: {
    clinic: 'Të Dhënat e Klinikës',
    branding: 'Logo & Nënshkrimi',
    app: 'Aplikacioni',
    data: 'Menaxhimi i të Dhënave',
  },
  fields: {
    clinicName: 'Emri i Klinikës',
    doctorName: 'Emri i Mjekut',
    doctorTitle: 'Titulli',
    phone: 'Telefoni',
    address: 'Adresa',
    city: 'Qyteti',
    email: 'Email',
    logo: 'Logo e Klinikës',
    logoHint: 'Shfaqet në krye të PDF-it. Rekomandohet: imazh horizontal.',
    signature: 'Nënshkrimi / Vula e Mjekut',
    signatureHint: 'Shfaqet në fund të PDF-ve të vizitave.',
    language: 'Gjuha',
  },
  buttons: {
    save: 'Ruaj',
    saved: 'Ruajtur \u2713',
  },
  data: {
    exportLabel: 'Eksporto',
    exportHint: 'Shkarko të gjithë pacientët, vizitat dhe takimet si skedar rezervë JSON.',
    exportButton: 'Eksporto të gjitha',
    exporting: 'Duke eksportuar\u2026',
    importLabel: 'Importo',
    importHint: 'Shto regjistrime nga një skedar rezervë. Të dhënat ekzistuese nuk do të mbishkruhen.',
    importButton: 'Importo rezervën',
    importing: 'Duke importuar\u2026',
    invalidFile: 'Skedar rezervë i pavlefshëm.',
    parseError: 'Nuk u arrit të lexohej skedari rezervë.',
    importDialogTitle: 'Importo rezervën?',
    importDialogBody:
      'Regjistrimet nga rezerva e datës {{date}} do të shtohen tek të dhënat ekzistuese. Dublikatat do të anashkalohen.',
    importDialogCount: 'Rezerva përmban: {{patients}} pacientë, {{visits}} vizita, {{encounters}} takime.',
    importDialogConfirm: 'Importo',
    cancel: 'Anulo',
    importProgressTitle: 'Po importohen të dhënat\u2026',
    importProgressBody: 'Ju lutemi prisni ndërsa të dhënat po importohen. Mos e mbyllni aplikacionin.',
    importProgressCancel: 'Anulo importimin',
    importComplete: 'Importimi u krye me sukses.',
    importFailed: 'Importimi dështoi.',
    clearLabel: 'Pastro bazën e të dhënave',
    clearHint: 'Fshi përgjithmonë të gjithë pacientët, vizitat dhe takimet. Konfigurimet ruhen.',
    clearButton: 'Pastro të gjitha',
    clearing: 'Duke pastruar\u2026',
    clearDialogTitle: 'Pastro të gjitha të dhënat?',
    clearDialogBody:
      'Kjo do të fshijë përgjithmonë të gjithë pacientët, vizitat dhe takimet. Ky veprim nuk mund të zhbëhet.',
    clearDialogConfirm: 'Fshi gjithçka',
    clearComplete: 'Të gjitha të dhënat u fshinë.',
    clearFailed: 'Pastrimi dështoi.',
  },
};

export const sqTranslation: TranslationTree = {
  nav,
  home,
  patientRegistration,
  scheduleVisit,
  patientList,
  settings,
};
