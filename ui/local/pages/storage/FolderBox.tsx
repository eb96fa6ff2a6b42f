import { Button, Card, Input, Typography } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';

interface FolderBoxProps {
  title: string;
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  onPick: () => void;
  action: string;
  busy: boolean;
  onSave: () => void;
  hint: string;
  testId: string;
  children?: React.ReactNode;
}

/** A folder's box: its field, the chooser's button and the button that saves it. */
export function FolderBox({
  title,
  value,
  onChange,
  placeholder,
  onPick,
  action,
  busy,
  onSave,
  hint,
  testId,
  children,
}: FolderBoxProps) {
  return (
    <Card size="small" title={title} style={{ marginBottom: 16 }} data-testid={testId}>
      <div style={{ display: 'flex', gap: 8 }}>
        <Input
          value={value}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
          prefix={<FolderOpenOutlined />}
        />
        <Button onClick={onPick}>选择</Button>
        <Button type="primary" loading={busy} onClick={onSave}>
          {action}
        </Button>
      </div>
      <Typography.Text type="secondary" style={{ display: 'block', marginTop: 8, fontSize: 12 }}>
        {hint}
      </Typography.Text>
      {children}
    </Card>
  );
}
