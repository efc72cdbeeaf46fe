export { soapSections, type SoapKey, type SoapSection } from './soapSections';
export { loadClinicInfo, type ClinicInfo } from './clinicInfo';
