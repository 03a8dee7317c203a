// An answer of the assistant as Markdown with GitHub's extensions; fenced
// code with a language is highlighted on a dark theme.
import ReactMarkdown from 'react-markdown';
import { PrismLight as SyntaxHighlighter } from 'react-syntax-highlighter';
import bash from 'react-syntax-highlighter/dist/esm/languages/prism/bash';
import json from 'react-syntax-highlighter/dist/esm/languages/prism/json';
import python from 'react-syntax-highlighter/dist/esm/languages/prism/python';
import sql from 'react-syntax-highlighter/dist/esm/languages/prism/sql';
import { vscDarkPlus } from 'react-syntax-highlighter/dist/esm/styles/prism';
import remarkGfm from 'remark-gfm';

SyntaxHighlighter.registerLanguage('bash', bash);
SyntaxHighlighter.registerLanguage('json', json);
SyntaxHighlighter.registerLanguage('python', python);
SyntaxHighlighter.registerLanguage('sql', sql);

// Token backgrounds transparent on the block's own #1e1e1e.
const codeTheme = Object.fromEntries(
  Object.entries(vscDarkPlus).map(([key, style]) => [key, { ...style, background: 'transparent' }]),
);

export function Markdown({ text }: { text: string }) {
  return (
    <div className="assistant-markdown space-y-2 text-sm leading-relaxed [&_h2]:text-base [&_h2]:font-semibold [&_h3]:font-semibold [&_li]:ml-5 [&_ol]:list-decimal [&_table]:border-collapse [&_td]:border [&_td]:px-2 [&_th]:border [&_th]:px-2 [&_ul]:list-disc [&_blockquote]:border-l-2 [&_blockquote]:pl-3 [&_blockquote]:text-muted-foreground">
      <ReactMarkdown
        remarkPlugins={[remarkGfm]}
        components={{
          code({ className, children }) {
            const language = /language-(\w+)/.exec(className ?? '')?.[1];
            if (!language) return <code className="rounded bg-muted px-1 py-0.5 font-mono text-xs">{children}</code>;
            return (
              <SyntaxHighlighter
                language={language}
                style={codeTheme}
                customStyle={{ background: '#1e1e1e', borderRadius: 6, fontSize: 12, margin: 0 }}
                PreTag="div"
              >
                {String(children).replace(/\n$/, '')}
              </SyntaxHighlighter>
            );
          },
        }}
      >
        {text}
      </ReactMarkdown>
    </div>
  );
}
