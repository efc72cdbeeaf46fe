import {
  Button,
  DialogActions,
  DialogContent,
  makeStyles,
  Text,
  tokens,
} from '@fluentui/react-components';
import { ArrowUploadRegular, DeleteRegular, ImageRegular } from '@fluentui/react-icons';
import { useId, useRef, useState, type ChangeEvent, type SyntheticEvent } from 'react';
import { useTranslation } from 'react-i18next';
import ReactCrop, { type Crop, type PercentCrop } from 'react-image-crop';
import 'react-image-crop/dist/ReactCrop.css';
import { ModalDialog } from '../shared/ModalDialog';
import { cropToPng, initialCrop } from './cropImage';

const useImageCropFieldStyles = makeStyles({
  wrapper: { display: 'flex', flexDirection: 'column', gap: tokens.spacingVerticalS },
  label: { display: 'block', fontSize: tokens.fontSizeBase300, fontWeight: tokens.fontWeightSemibold },
  hint: { fontSize: tokens.fontSizeBase200, color: tokens.colorNeutralForeground3 },
  preview: {
    width: '160px',
    height: '160px',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    borderRadius: tokens.borderRadiusMedium,
    backgroundColor: tokens.colorNeutralBackground2,
    overflow: 'hidden',
  },
  previewImage: { maxWidth: '100%', maxHeight: '100%', objectFit: 'contain' },
  emptyIcon: { fontSize: '32px', color: tokens.colorNeutralForeground4 },
  buttons: { display: 'flex', gap: tokens.spacingHorizontalS },
  unreadable: { fontSize: tokens.fontSizeBase200, color: tokens.colorStatusDangerForeground1 },
  cropArea: { maxHeight: '60vh', overflow: 'auto', display: 'flex', justifyContent: 'center' },
  // The control's own style sheet makes the image inherit its wrapper's maximum height, so the
  // height limit is set on the control; the image and the crop then share one displayed box.
  cropControl: { maxHeight: '55vh' },
  cropImage: { maxWidth: '100%', maxHeight: '55vh' },
  surface: { maxWidth: '680px', width: '90vw' },
  instruction: {
    display: 'block',
    fontSize: tokens.fontSizeBase200,
    color: tokens.colorNeutralForeground3,
    marginBottom: tokens.spacingVerticalS,
  },
});

/** Whether the web view can decode `source` as an image; a file that is none would crop to nothing. */
async function decodesAsImage(source: string): Promise<boolean> {
  const probe = new Image();
  probe.src = source;
  try {
    await probe.decode();
    return true;
  } catch {
    return false;
  }
}

export interface ImageCropFieldProps {
  /** The current image as a data URL, or null. */
  value: string | null;
  /** Receives a PNG data URL after Apply, or null after Remove. */
  onChange: (value: string | null) => void;
  targetWidth: number;
  targetHeight: number;
  label: string;
  hint?: string;
}

/**
 * An image of a fixed pixel size, picked from a file and cut to the target's aspect ratio in a
 * crop dialog. Owns no stored data: every new value goes to `onChange`.
 */
export function ImageCropField({ value, onChange, targetWidth, targetHeight, label, hint }: ImageCropFieldProps) {
  const styles = useImageCropFieldStyles();
  const { t } = useTranslation();
  const labelId = useId();
  const fileInput = useRef<HTMLInputElement>(null);
  const image = useRef<HTMLImageElement>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [source, setSource] = useState<string | null>(null);
  const [crop, setCrop] = useState<Crop>();
  // Kept in per cent: the control measures its pixels on screen, where the dialog's opening
  // animation may still be scaling it; the image's layout size turns it into pixels at Apply.
  const [completedCrop, setCompletedCrop] = useState<PercentCrop>();
  // Set when the last picked file could not be read as an image; the next pick clears it.
  const [unreadable, setUnreadable] = useState(false);
  const aspect = targetWidth / targetHeight;

  const openWith = (picked: string) => {
    setSource(picked);
    // No crop before the image loads: setting the first one then reports it as completed.
    setCrop(undefined);
    setCompletedCrop(undefined);
    setDialogOpen(true);
  };

  const onPick = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const reader = new FileReader();
    setUnreadable(false);
    reader.onload = async () => {
      const picked = typeof reader.result === 'string' ? reader.result : null;
      if (picked !== null && (await decodesAsImage(picked))) openWith(picked);
      else setUnreadable(true);
    };
    reader.onerror = () => setUnreadable(true);
    reader.readAsDataURL(file);
    // Picking the same file again must be a new choice.
    event.target.value = '';
  };

  const onImageLoad = (event: SyntheticEvent<HTMLImageElement>) => {
    const { width, height } = event.currentTarget;
    setCrop(initialCrop(width, height, aspect));
  };

  const close = () => {
    setDialogOpen(false);
    setSource(null);
  };

  const apply = () => {
    const shown = image.current;
    if (!shown || !completedCrop || completedCrop.width === 0) return;
    const displayed = {
      x: (completedCrop.x / 100) * shown.width,
      y: (completedCrop.y / 100) * shown.height,
      width: (completedCrop.width / 100) * shown.width,
      height: (completedCrop.height / 100) * shown.height,
    };
    onChange(cropToPng(shown, displayed, targetWidth, targetHeight));
    close();
  };

  return (
    <div className={styles.wrapper} role="group" aria-labelledby={labelId}>
      <Text id={labelId} className={styles.label}>
        {label}
      </Text>
      {hint !== undefined && <Text className={styles.hint}>{hint}</Text>}
      <div className={styles.preview}>
        {value ? (
          <img src={value} alt={label} className={styles.previewImage} />
        ) : (
          <ImageRegular className={styles.emptyIcon} aria-hidden />
        )}
      </div>
      <div className={styles.buttons}>
        <Button appearance="outline" size="small" icon={<ArrowUploadRegular />} onClick={() => fileInput.current?.click()}>
          Upload
        </Button>
        {value && (
          <Button appearance="subtle" size="small" icon={<DeleteRegular />} onClick={() => onChange(null)}>
            Remove
          </Button>
        )}
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          tabIndex={-1}
          aria-label={label}
          onChange={onPick}
        />
      </div>
      {unreadable && (
        <Text role="alert" className={styles.unreadable}>
          {t('settings.fields.imageUnreadable')}
        </Text>
      )}
      {dialogOpen && (
      <ModalDialog title="Crop Image" surfaceClassName={styles.surface} onClose={close}>
        <DialogContent>
          <Text className={styles.instruction}>
            {`Drag to adjust the crop area. The result will be resized to ${targetWidth}\u00d7${targetHeight} px.`}
          </Text>
          {source !== null && (
            <div className={styles.cropArea}>
              <ReactCrop
                crop={crop}
                onChange={(pixelCrop) => setCrop(pixelCrop)}
                onComplete={(_, percentCrop) => setCompletedCrop(percentCrop)}
                aspect={aspect}
                minWidth={40}
                className={styles.cropControl}
              >
                <img ref={image} src={source} alt="crop source" className={styles.cropImage} onLoad={onImageLoad} />
              </ReactCrop>
            </div>
          )}
        </DialogContent>
        <DialogActions>
          <Button appearance="secondary" onClick={close}>
            Cancel
          </Button>
          <Button appearance="primary" disabled={!completedCrop || completedCrop.width === 0} onClick={apply}>
            Apply
          </Button>
        </DialogActions>
      </ModalDialog>
      )}
    </div>
  );
}
