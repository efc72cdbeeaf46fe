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

const dateField: TranslationTree['dateField'] = {
  placeholder: 'DD.MM.VVVV',
  unreadable: 'Shkruani datën si DD.MM.VVVV',
  noSuchDay: 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin',
};

const vitalSign: TranslationTree['vitalSign'] = {
  notANumber: 'Shkruani një numër',
  negative: 'Shkruani një numër 0 ose më të madh',
  above100: 'Shkruani një vlerë nga 0 deri në 100',
};

const patientRegistration: TranslationTree['patientRegistration'] = {
  title: 'Regjistrimi i Pacientit',
  subtitle: 'Ju lutemi plotësoni të gjitha informacionet e kërkuara',
  personalInfo: 'Informacion Personal',
  medicalInfo: 'Informacion Mjekësor',
  required: 'E domosdoshme',
  yearFrom1900: 'Shkruani vitin me katër shifra, nga 1900 e tutje',
  invalidEmail: 'Shkruani një adresë email të vlefshme',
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
  status: {
    scheduled: 'Planifikuar',
    completed: 'Përfunduar',
    cancelled: 'Anuluar',
  },
  messages: {
    error: 'Dështoi planifikimi i vizitës. Ju lutemi provoni përsëri.',
  },
};

const patientDetail: TranslationTree['patientDetail'] = {
  backToPatients: 'Kthehu te Pacientët',
  registeredOn: 'Regjistruar {{date}}',
  personalInfo: 'Informacion Personal',
  edit: 'Ndrysho',
  cancelEdit: 'Anulo',
  save: 'Ruaj Ndryshimet',
  saving: 'Duke ruajtur...',
  lastAssessment: 'Vlerësimi i Fundit',
  notFound: 'Pacienti nuk u gjet',
  upcoming: 'Takimet e Ardhshme',
  noUpcoming: 'Nuk ka takime të ardhshme',
  pastVisits: 'Vizita të Mëparshme',
  pastEncounters: 'Vizitat e Kaluara',
  noEncounters: 'Nuk ka vizita të regjistruara',
  cancelVisitTitle: 'Anulo takimin?',
  cancelVisitConfirm: 'A jeni të sigurt që dëshironi ta anuloni këtë takim?',
  keepAppointment: 'Mbaj Takimin',
  messages: {
    saveError: 'Dështoi ruajtja e ndryshimeve. Ju lutemi provoni përsëri.',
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

const encounter: TranslationTree['encounter'] = {
  vitals: {
    title: 'Shenjat Vitale',
    bp: 'Presioni i Gjakut',
    heartRate: 'Rrahjet e Zemrës',
    temperature: 'Temperatura',
    spo2: 'SpO₂',
    weight: 'Pesha',
    bpPlaceholder: '120/80',
    heartRatePlaceholder: 'rr/min',
    temperaturePlaceholder: '°C',
    spo2Placeholder: '%',
    weightPlaceholder: 'kg',
  },
  soap: {
    subjective: 'Subjektive',
    subjectiveHint: 'Çfarë raporton pacienti (simptoma, ankesa, histori)',
    subjectivePlaceholder: 'Ankesa kryesore, historia e sëmundjes aktuale...',
    objective: 'Objektive',
    objectiveHint: 'Çfarë vëren dhe mat mjeku (shenja vitale, gjetje ekzaminimi)',
    objectivePlaceholder: 'Shenjat vitale, gjetjet e ekzaminimit fizik, rezultatet e laboratorit...',
    assessment: 'Vlerësimi',
    assessmentHint: 'Gjykimi klinik dhe diagnoza',
    assessmentPlaceholder: 'Diagnoza, diagnoza diferenciale, përshtypja klinike...',
    plan: 'Plani',
    planHint: 'Çfarë do të bëhet më pas (trajtimi, referime, ndjekja)',
    planPlaceholder: 'Barnat e përshkruara, referimet, udhëzimet e ndjekjes...',
  },
  prescriptions: {
    title: 'Recetat',
    drug: 'Bari',
    drugPlaceholder: 'Kërko ose shkruani emrin e barit...',
    dose: 'Doza',
    dosePlaceholder: 'p.sh. 500mg',
    instructions: 'Udhëzimi',
    instructionsPlaceholder: 'p.sh. 1x1, 2x1, Merr me ushqim, shmang alkoolin, 10 dite...',
    addButton: 'Shto Recetën',
  },
  pdf: {
    visitSummary: 'Përmbledhje Vizite',
    reportTitle: 'Raport mjekësor',
    patient: 'Pacienti',
    name: 'Emri',
    phone: 'Telefoni',
    personalNumber: 'Nr. Personal',
    gender: 'Gjinia',
    male: 'Mashkull',
    female: 'Femër',
    dateOfBirth: 'Data e Lindjes',
    city: 'Qyteti',
    bloodType: 'Gjaku',
    email: 'Email',
    allergies: 'Alergjitë',
    medicalHistory: 'Historiku',
    clinicalNotes: 'Shënime',
    recommendations: 'Rekomandimet',
  },
  title: 'Vizitë e Re',
  subtitle: 'Regjistro një vizitë pacienti me shënime SOAP',
  patientInfo: 'Pacienti',
  addNewPatient: 'Shto & lidh pacientin',
  required: 'E domosdoshme',
  soapNotes: 'Shënime SOAP',
  fields: {
    linkPatient: 'Lidh me pacient të regjistruar (opsionale)',
    linkPatientHint: 'Kërko sipas emrit, telefonit ose numrit personal',
    linkPatientPlaceholder: 'Kërko pacientë...',
    name: 'Emri i Pacientit',
    namePlaceholder: 'Emri i plotë',
    phone: 'Numri i Telefonit',
    phonePlaceholder: '+383 XX XXX XXX',
  },
  recommendations: {
    title: 'Rekomandimet',
    placeholder: 'Këshilla për stilin e jetës, udhëzime ndjekje, referime...',
  },
  buttons: {
    reset: 'Pastro',
    save: 'Përfundo Vizitën',
    saving: 'Duke përfunduar...',
    newEncounter: 'Vizitë e Re',
  },
  messages: {
    error: 'Dështoi ruajtja e vizitës. Ju lutemi provoni përsëri.',
  },
  summary: {
    title: 'Përmbledhje e Vizitës',
    downloadPdf: 'Shkarko PDF',
    print: 'Printo',
  },
};

const services: TranslationTree['services'] = {
  title: 'Shërbimet e Kryera',
};

const pastVisits: TranslationTree['pastVisits'] = {
  title: 'Vizita të Kaluara',
  subtitle: 'Historia e vizitave të pacientëve',
  searchPlaceholder: 'Kërko sipas emrit ose telefonit...',
  total: '{{count}} vizitë(a)',
  loading: 'Duke u ngarkuar...',
  noEncounters: 'Nuk ka vizita të regjistruara',
  noResults: 'Asnjë vizitë nuk përputhet me kërkimin tuaj',
};

const update: TranslationTree['update'] = {
  title: 'Përditësim i disponueshëm',
  body: 'Një version i ri ({{version}}) është i disponueshëm. Përditësoni tani për përmirësimet më të fundit.',
  mandatoryNote: 'Ky është një përditësim i detyrueshëm.',
  updateNow: 'Përditëso tani',
  later: 'Më vonë',
  retry: 'Provo përsëri',
  downloading: 'Duke shkarkuar përditësimin…',
  downloadingPct: 'Duke shkarkuar përditësimin… {{pct}}%',
  failed: 'Përditësimi nuk u instalua. Ju lutemi provoni përsëri.',
};

const about: TranslationTree['about'] = {
  title: 'Informacion',
  subtitle: 'Sanelo — Sistemi i Menaxhimit të Klinikës',
  developer: {
    title: 'Rreth Zhvilluesit',
    bio:
      'Sanelo ndërtohet dhe mirëmbahet nga Varnel Studios, një studio e vogël softueri me më shumë se ' +
      'dhjetë vjet përvojë në ndërtimin e softuerit për biznese. Synimi ynë është softuer praktik për ' +
      'profesionistët e shëndetësisë, që është i shpejtë, i mban të dhënat e pacientëve private në ' +
      'kompjuterin tuaj dhe është i lehtë për t’u përdorur, pa abonime të kushtueshme apo konfigurime ' +
      'të ndërlikuara të IT-së.',
  },
  contact: {
    title: 'Keni Nevoja Specifike?',
    description:
      'Nëse keni kërkesa specifike për klinikën ose spitalin tuaj — flukse pune të personalizuara, ' +
      'integrime, raporte apo çdo gjë tjetër — mos hezitoni të kontaktoni. Jam i disponueshëm për ' +
      'zhvillim të personalizuar sipas nevojave tuaja.',
    largerClinic:
      'Drejtoni një klinikë më të madhe, me recepsion, disa mjekë dhe radhë pacientësh për të ' +
      'menaxhuar? Një version online i Sanelos po ndërtohet për klinika si e juaja. Na kontaktoni për të ' +
      'mësuar më shumë.',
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
    imageUnreadable: 'Skedari i zgjedhur nuk është një imazh që mund të lexohet.',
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
