/**
 * The maker's line and contact entries of the about page. They are the
 * project's own placeholders (the reserved ".invalid" domain), so that no
 * real person's address ships with the program.
 */
export const AUTHOR_LINE = 'Quillora 项目组 · 独立开发的桌面音乐播放器';

export interface LinkContact {
  kind: 'link';
  label: string;
  text: string;
  url: string;
  icon: 'home' | 'issues' | 'mail';
}

export interface CopyContact {
  kind: 'copy';
  label: string;
  value: string;
  hint: string;
  icon: 'mail' | 'group';
}

export type Contact = LinkContact | CopyContact;

export const CONTACTS: Contact[] = [
  { kind: 'link', icon: 'home', label: '项目主页', text: 'quillora.invalid', url: 'https://quillora.invalid/' },
  { kind: 'link', icon: 'issues', label: '问题反馈', text: '提交问题与建议', url: 'https://quillora.invalid/feedback' },
  { kind: 'copy', icon: 'mail', label: '电子邮件', value: 'feedback@quillora.invalid', hint: '反馈与合作' },
  { kind: 'copy', icon: 'group', label: '用户交流群', value: '000000000', hint: '示例群号' },
];
