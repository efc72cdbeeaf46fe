import { Document, Image, Page, StyleSheet, Text, View } from '@react-pdf/renderer';
import type { ReactElement } from 'react';
import type { Encounter, Patient } from '../db/ClinicDatabase';
import { readPrescriptionItems } from '../shared/prescriptions';
import type { PrescriptionItem } from '../shared/visitRecord';
import type { ClinicInfo } from './clinicInfo';
import {
  clinicContactLine,
  clinicFooter,
  filled,
  footerStyles,
  HEADER_LEFT_MIN_WIDTH,
  headingPlacement,
  keepsWhole,
  keptSection,
  PDF_SEPARATOR,
  SECTION_INNER_WIDTH,
} from './documentParts';
import { FlowText } from './flowText';
import { formatLongDate } from './formatDates';
import { pdfFonts, registerPdfFonts } from './pdfFonts';
import { printableData } from './printableText';
import type { SoapKey } from './soapSections';

registerPdfFonts();

const BLACK = '#000000';
const GREY = '#444444';
const LIGHT_GREY = '#cccccc';

/** The text widths of the sections' columns (see the styles below). */
const INFO_VALUE_WIDTH = SECTION_INNER_WIDTH * 0.48 - 80;
const INFO_FULL_ROW_VALUE_WIDTH = SECTION_INNER_WIDTH - 80;
const SOAP_TEXT_WIDTH = SECTION_INNER_WIDTH - 19;
const RX_DRUG_WIDTH = 140;

/** This document's own SOAP rows; its texts are English in either interface language. */
export const historySoapSections: readonly { key: SoapKey; letter: string; label: string }[] = [
  { key: 'subjective', letter: 'S', label: 'Subjective' },
  { key: 'objective', letter: 'O', label: 'Objective' },
  { key: 'assessment', letter: 'V', label: 'Assessment' },
  { key: 'plan', letter: 'P', label: 'Plan' },
];

export const patientHistoryStyles = StyleSheet.create({
  page: { padding: 48, fontFamily: pdfFonts.regular, fontSize: 10, color: BLACK },
  header: {
    flexDirection: 'row',
    justifyContent: 'space-between',
    alignItems: 'flex-start',
    borderBottomWidth: 1.5,
    borderBottomColor: BLACK,
    paddingBottom: 10,
    marginBottom: 18,
  },
  headerLeft: { flex: 1 },
  clinicName: { fontSize: 14, fontFamily: pdfFonts.bold, marginBottom: 2 },
  clinicMeta: { fontSize: 8, color: GREY, lineHeight: 1.5 },
  reportTitle: { fontSize: 11, fontFamily: pdfFonts.bold, marginBottom: 2 },
  headerRight: { alignItems: 'flex-end', gap: 4 },
  logo: { width: 56, height: 56, objectFit: 'contain' },
  dateText: { fontSize: 8, color: GREY, textAlign: 'right' },
  // The frame's top rule and the body's room above are the title's: a page break can then fall
  // only before a section or after its title and first lines, never between its frame and title.
  section: { marginBottom: 14, borderWidth: 1, borderTopWidth: 0, borderColor: BLACK },
  sectionTitle: {
    fontSize: 9,
    fontFamily: pdfFonts.bold,
    textTransform: 'uppercase',
    letterSpacing: 0.8,
    borderTopWidth: 1,
    borderTopColor: BLACK,
    borderBottomWidth: 1,
    borderBottomColor: BLACK,
    paddingVertical: 4,
    paddingHorizontal: 8,
    marginBottom: 6,
  },
  sectionBody: { paddingBottom: 6, paddingHorizontal: 8 },
  // Rows keep each cell its own height (top-aligned, not stretched): a row taller than a page
  // can then be cut between lines of its tallest cell, the shorter cells staying whole above.
  infoGrid: { flexDirection: 'row', flexWrap: 'wrap', gap: 4, alignItems: 'flex-start' },
  infoCell: { width: '48%', flexDirection: 'row', marginBottom: 3, alignItems: 'flex-start' },
  infoFullRow: { width: '100%', flexDirection: 'row', marginBottom: 3, alignItems: 'flex-start' },
  infoLabel: { fontFamily: pdfFonts.bold, width: 80, fontSize: 9 },
  infoValue: { flex: 1, fontSize: 9 },
  encounterItem: { marginBottom: 12, borderBottomWidth: 1, borderBottomColor: LIGHT_GREY, paddingBottom: 10 },
  encounterHeader: { flexDirection: 'row', justifyContent: 'space-between', marginBottom: 6 },
  encounterDate: { fontFamily: pdfFonts.bold, fontSize: 10 },
  soapItem: { marginBottom: 6 },
  soapRow: { flexDirection: 'row', alignItems: 'flex-start', marginBottom: 2 },
  soapLetter: {
    width: 14,
    height: 14,
    borderWidth: 1,
    borderColor: BLACK,
    alignItems: 'center',
    justifyContent: 'center',
    marginRight: 5,
    flexShrink: 0,
  },
  soapLetterText: { fontSize: 8, fontFamily: pdfFonts.bold },
  soapLabel: { fontSize: 9, fontFamily: pdfFonts.bold },
  soapText: { fontSize: 9, color: BLACK, lineHeight: 1.5, marginLeft: 19 },
  rxTitle: {
    fontSize: 8,
    fontFamily: pdfFonts.bold,
    color: GREY,
    textTransform: 'uppercase',
    letterSpacing: 0.4,
    marginBottom: 3,
    marginTop: 4,
  },
  rxItem: { flexDirection: 'row', marginBottom: 2, alignItems: 'flex-start' },
  rxDrug: { fontFamily: pdfFonts.bold, fontSize: 9, width: RX_DRUG_WIDTH },
  rxMeta: { fontSize: 8, color: GREY, flex: 1 },
  noEncounters: { fontSize: 9, color: GREY, fontStyle: 'italic' },
  ...footerStyles({ rule: BLACK, muted: GREY }, pdfFonts.bold),
});

const styles = patientHistoryStyles;

export interface PatientHistoryDocumentProps {
  patient: Patient;
  encounters: Encounter[];
  clinic?: ClinicInfo;
}

/** "Clinical History  (N encounters)", with two blanks and the singular for one. */
export function clinicalHistoryTitle(count: number): string {
  return `Clinical History  (${count} encounter${count === 1 ? '' : 's'})`;
}

/**
 * The detail beside a prescribed drug: dose, frequency and duration, then the instructions (or
 * an older item's notes) after a dash.
 */
export function prescriptionDetail(item: PrescriptionItem): string {
  const parts = [item.dose, item.frequency, item.duration].filter(filled).join(PDF_SEPARATOR);
  const note = item.instructions ?? item.notes;
  return filled(note) ? `${parts}  —  ${note}` : parts;
}

function genderAbbreviation(gender: string): string {
  if (gender === 'male') return 'M';
  if (gender === 'female') return 'F';
  return gender;
}

interface InfoCell {
  label: string;
  value: string | null | undefined;
  fullRow?: boolean;
}

/** The cells of "Patient Information": the first six always, the last three when filled. */
function infoCells(patient: Patient): InfoCell[] {
  const cells: InfoCell[] = [
    { label: 'Name', value: `${patient.firstName} ${patient.lastName}` },
    { label: 'ID / PN', value: patient.personalNumber },
    { label: 'Date of Birth', value: formatLongDate(patient.dateOfBirth ?? '') },
    { label: 'Gender', value: genderAbbreviation(patient.gender ?? '') },
    { label: 'Phone', value: patient.phone },
    { label: 'City', value: patient.city },
    { label: 'Blood Type', value: patient.bloodType },
    { label: 'Email', value: patient.email },
    { label: 'Allergies', value: patient.allergies, fullRow: true },
  ];
  return cells.filter((cell, index) => index < 6 || filled(cell.value));
}

function infoCell({ label, value, fullRow = false }: InfoCell): ReactElement {
  const style = fullRow ? styles.infoFullRow : styles.infoCell;
  return (
    <View key={label} style={style}>
      <Text style={styles.infoLabel}>{label}</Text>
      <FlowText style={styles.infoValue} width={fullRow ? INFO_FULL_ROW_VALUE_WIDTH : INFO_VALUE_WIDTH}>
        {value ?? ''}
      </FlowText>
    </View>
  );
}

function encounterBlock(encounter: Encounter, isLast: boolean): ReactElement {
  // The stored list is JSON, whose escapes can spell any character: its texts are made
  // printable once read.
  const prescriptions = printableData(readPrescriptionItems(encounter.prescriptions));
  return (
    <View key={encounter.id} style={isLast ? undefined : styles.encounterItem}>
      <View style={styles.encounterHeader} {...headingPlacement}>
        <Text style={styles.encounterDate}>{formatLongDate(encounter.createdAt ?? '')}</Text>
      </View>
      {historySoapSections
        .filter((row) => filled(encounter[row.key]))
        .map((row) => (
          <View key={row.key} style={styles.soapItem}>
            <View style={styles.soapRow} {...headingPlacement}>
              <View style={styles.soapLetter}>
                <Text style={styles.soapLetterText}>{row.letter}</Text>
              </View>
              <Text style={styles.soapLabel}>{row.label}</Text>
            </View>
            <FlowText style={styles.soapText} width={SOAP_TEXT_WIDTH}>
              {encounter[row.key] ?? ''}
            </FlowText>
          </View>
        ))}
      {prescriptions.length > 0 && (
        <View>
          <Text style={styles.rxTitle} {...headingPlacement}>
            Prescriptions
          </Text>
          {prescriptions.map((item, index) => (
            <View
              key={index}
              style={styles.rxItem}
              wrap={
                !keepsWhole({
                  beside: [
                    { text: item.drug, width: RX_DRUG_WIDTH, fontSize: 9 },
                    { text: prescriptionDetail(item), width: SECTION_INNER_WIDTH - RX_DRUG_WIDTH, fontSize: 8 },
                  ],
                })
              }
            >
              <FlowText style={styles.rxDrug} width={RX_DRUG_WIDTH}>
                {item.drug}
              </FlowText>
              <FlowText style={styles.rxMeta} width={SECTION_INNER_WIDTH - RX_DRUG_WIDTH}>
                {prescriptionDetail(item)}
              </FlowText>
            </View>
          ))}
        </View>
      )}
    </View>
  );
}

/**
 * The A4 history of one patient: details and every encounter in the order given. Its texts
 * are fixed English. The print date is today's, so it reads the clock. Every text it is given
 * is printed through `printableText`.
 */
export function PatientHistoryDocument(props: PatientHistoryDocumentProps): ReactElement {
  const { patient, encounters, clinic = {} } = printableData(props);
  const contactLine = clinicContactLine(clinic);
  const cells = infoCells(patient);
  return (
    <Document>
      <Page size="A4" style={styles.page} experimentalPagination>
        <View style={styles.header}>
          <View style={styles.headerLeft}>
            <FlowText style={styles.clinicName} width={HEADER_LEFT_MIN_WIDTH}>
              {filled(clinic.clinicName) ? clinic.clinicName : 'Patient History'}
            </FlowText>
            {contactLine !== '' && (
              <FlowText style={styles.clinicMeta} width={HEADER_LEFT_MIN_WIDTH}>
                {contactLine}
              </FlowText>
            )}
            <FlowText style={styles.reportTitle} width={HEADER_LEFT_MIN_WIDTH}>
              {`${patient.firstName} ${patient.lastName}`}
            </FlowText>
          </View>
          <View style={styles.headerRight}>
            {filled(clinic.logo) && <Image style={styles.logo} src={clinic.logo} />}
            <Text style={styles.dateText}>{`Printed ${formatLongDate(new Date())}`}</Text>
          </View>
        </View>

        <View style={styles.section}>
          <Text style={styles.sectionTitle} {...headingPlacement}>
            Patient Information
          </Text>
          <View style={styles.sectionBody}>
            {/* Kept whole as one table; every value is counted as a line of its own. */}
            <View
              style={styles.infoGrid}
              wrap={!keepsWhole({ stacked: cells.map(({ value }) => ({ text: value ?? '', width: INFO_VALUE_WIDTH, fontSize: 9 })) })}
            >
              {cells.map(infoCell)}
            </View>
          </View>
        </View>

        {keptSection(
          styles,
          <Text style={styles.sectionTitle} {...headingPlacement}>
            {clinicalHistoryTitle(encounters.length)}
          </Text>,
          encounters.length === 0
            ? [<Text key="none" style={styles.noEncounters}>No encounters recorded.</Text>]
            : encounters.map((encounter, index) => encounterBlock(encounter, index === encounters.length - 1)),
        )}

        {clinicFooter(clinic, styles)}
      </Page>
    </Document>
  );
}
